/**
 * Reads a launch argument as a number: the whole text, white space around it
 * ignored, white space alone as 0; decimals with sign, fraction and exponent,
 * and unsigned 0x/0o/0b integers. JavaScript's own number conversion reads
 * exactly that, so only the infinite values are left to turn away.
 */
export function readNumber(text: string): number | null {
  const value = Number(text);
  return Number.isFinite(value) ? value : null;
}
