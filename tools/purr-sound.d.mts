// The purr bumper's bytes: a RIFF WAVE file, 16-bit mono at 44100 Hz.
export function makePurrWav(): Uint8Array;
