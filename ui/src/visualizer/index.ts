export { Visualizer, type VisualizerProps } from "./Visualizer";
