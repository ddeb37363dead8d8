import type { Signal } from "@preact/signals";
import { listen } from "../bridge";
import type { Scope } from "../shared";
import type { DroppedPath } from "./drop";

function isDroppedPath(value: unknown): value is DroppedPath {
  if (typeof value !== "object" || value === null) return false;
  const { path, type } = value as Record<string, unknown>;
  return typeof path === "string" && typeof type === "string";
}

function droppedPaths(payload: unknown): DroppedPath[] {
  const files =
    typeof payload === "object" && payload !== null
      ? (payload as Record<string, unknown>).files
      : undefined;
  return Array.isArray(files) ? files.filter(isDroppedPath) : [];
}

export interface HostDropDeps {
  active: Signal<boolean>;
  accept(files: readonly DroppedPath[]): Promise<void> | void;
}

/**
 * Drops of files from the desktop, which the host takes before the web view
 * so that every file keeps its path, until the scope ends. The drag lights the
 * drop zone as the web view's own drag events do; the drop queues the audio
 * files among those dropped, without playing them.
 */
export function startHostDrops(scope: Scope, { active, accept }: HostDropDeps): void {
  scope.add(
    listen("file-drag", ({ payload }) => {
      const over =
        typeof payload === "object" && payload !== null
          ? (payload as Record<string, unknown>).over
          : undefined;
      if (typeof over === "boolean") active.value = over;
    }),
  );
  scope.add(
    listen("dropped-files", ({ payload }) => {
      active.value = false;
      void accept(droppedPaths(payload));
    }),
  );
}
