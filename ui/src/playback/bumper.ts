/** Quieter than the music at high volumes, never inaudible at low ones. */
export function bumperVolume(volume: number): number {
  return Math.min(0.7, Math.max(0.18, volume * 0.72));
}
