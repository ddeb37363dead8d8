/** A launch request as the host hands it over. */
export interface CliRequest {
  args: string[];
  cwd: string;
}

export type PlayerAction =
  | { type: "play" | "queue"; paths: string[] }
  | { type: "toggle" | "pause" | "next" | "previous" | "stop" | "purr" }
  | { type: "skip" | "seek"; seconds: number; paths: string[] }
  | { type: "volume"; value: number };
