export { createAnalysis, type Analysis, type AnalysisDeps } from "./analyze";
