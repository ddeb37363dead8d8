const randomLength = 8;

function randomBase36(length: number): string {
  let text = "";
  for (let i = 0; i < length; i++) text += Math.floor(Math.random() * 36).toString(36);
  return text;
}

/**
 * Identifier of an entry that has a path. The time and the random tail make
 * two entries for one path distinct, since the same file may be queued twice.
 */
export function pathTrackId(path: string, now: number = Date.now()): string {
  return `${path}:${Math.trunc(now)}:${randomBase36(randomLength)}`;
}

export interface FileIdentity {
  name: string;
  lastModified: number;
  size: number;
}

/**
 * Identifier of a picked or dropped file: its name, modification time and
 * size. The same file brought in again would repeat an identifier already
 * queued, and selection and analysis find entries by identifier, so a
 * repeat gets a counter suffix (":2", ":3", …) instead.
 */
export function fileTrackId(file: FileIdentity, isTaken: (id: string) => boolean): string {
  const base = `${file.name}:${Math.trunc(file.lastModified)}:${file.size}`;
  if (!isTaken(base)) return base;
  for (let n = 2; ; n++) {
    const id = `${base}:${n}`;
    if (!isTaken(id)) return id;
  }
}
