import { invoke } from "./index";

export interface DialogFilter {
  name: string;
  extensions: string[];
}

export interface OpenDialogOptions {
  filters: DialogFilter[];
  multiple: boolean;
}

/**
 * Shows the native open dialog. Answers null when cancelled, otherwise one
 * path or a list of paths; left as unknown so that the caller checks it.
 */
export function open(options: OpenDialogOptions): Promise<unknown> {
  return invoke("dialog|open", options);
}

/** Shows the native dialog for folders, several at once; answers as `open` does. */
export function openFolders(): Promise<unknown> {
  return invoke("dialog|folders");
}
