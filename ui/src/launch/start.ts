import { invoke, listen } from "../bridge";
import type { Scope } from "../shared";
import type { LaunchRequests } from "./run";
import type { CliRequest } from "./types";

function isCliRequest(value: unknown): value is CliRequest {
  if (typeof value !== "object" || value === null) return false;
  const { args, cwd } = value as Record<string, unknown>;
  return (
    Array.isArray(args) && args.every((arg) => typeof arg === "string") && typeof cwd === "string"
  );
}

const ignore = () => {};

/**
 * Handles this launch's own request and every one forwarded from a later
 * launch until the scope ends, once `ready` has settled (the kept queue is
 * back by then), their files looked for meanwhile. Each is handled as it
 * comes; none waits for another.
 */
export function startLaunchRequests(
  requests: LaunchRequests,
  scope: Scope,
  ready: Promise<void> = Promise.resolve(),
): void {
  const handle = (payload: unknown) => {
    if (!isCliRequest(payload)) return;
    // Each waits on `ready` from its arrival, and then-callbacks run in the order they were
    // attached: arrival order holds.
    requests.handleLaunchRequest(payload, ready).catch(ignore);
  };
  try {
    scope.add(listen("cli-request", (event) => handle(event.payload)));
  } catch {
    // Without the subscription, later launches change nothing here.
  }
  invoke("get_initial_cli_request").then(handle, ignore);
}
