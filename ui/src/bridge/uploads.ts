import { invoke } from "./index";

/**
 * Hands a file's bytes to the host, which keeps them as an upload for the
 * page's lifetime and answers its id. The body goes as a blob without a type:
 * a post without a content type is a simple request across origins, so no
 * preflight goes before it, and the host tells a file's format from its bytes.
 */
export async function uploadToHost(file: Blob): Promise<number> {
  const base = globalThis.__QUORL_LOCAL_FILES__;
  if (!base) throw new Error("no host to upload to");
  const response = await fetch(base + "upload", { method: "POST", body: file.slice() });
  if (!response.ok) throw new Error(`Could not upload: ${response.status}`);
  const answer: unknown = await response.json();
  const upload =
    typeof answer === "object" && answer !== null
      ? (answer as Record<string, unknown>).upload
      : undefined;
  if (typeof upload !== "number" || !Number.isInteger(upload)) {
    throw new Error("the host answered no upload");
  }
  return upload;
}

/** Lets the host drop an upload the page no longer needs. */
export async function releaseUpload(upload: number): Promise<void> {
  await invoke("upload|release", { upload });
}
