export { createAnalysis, type Analysis, type AnalysisDeps } from "./analyze";
export { analyseInBackground } from "./background";
export { knownBatch, knownOnHost } from "./known";
