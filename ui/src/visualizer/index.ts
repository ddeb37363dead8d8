export { Visualizer, type VisualizerProps } from "./Visualizer";
export {
  createHostAnalyser,
  hostAnalyser,
  startHostAnalyser,
  type FrameSource,
  type HostAnalyser,
} from "./host-analyser";
