export { Visualizer, visualizerDescriptionId, type VisualizerProps } from "./Visualizer";
export { hostAnalyser, startHostAnalyser, type HostAnalyser } from "./host-analyser";
