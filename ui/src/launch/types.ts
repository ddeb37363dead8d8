/** A launch request as the host hands it over. */
export interface CliRequest {
  args: string[];
  cwd: string;
}
