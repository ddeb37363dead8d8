export { createAnalysis, type Analysis, type AnalysisDeps } from "./analyze";
export { decodeOnHost, decodeTrack } from "./decode";
export { computePeaks, peakCount, type DecodedChannels } from "./peaks";
