export {
  buffersFor,
  drawBars,
  drawFrame,
  drawIdleLine,
  drawScope,
  drawSpectrum,
  pictureOf,
  type Pen,
} from "./draw";
export { Visualizer, type VisualizerProps } from "./Visualizer";
