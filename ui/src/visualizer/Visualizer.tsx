import { useEffect, useRef } from "preact/hooks";
import { createScope, type Scope } from "../shared";
import { buffersFor, drawFrame } from "./draw";
import type { FrameSource } from "./host-analyser";
import { createPainter } from "./painter";

export interface VisualizerProps {
  analyser: FrameSource | null;
  mode: string;
  active: boolean;
}

/** Calls `changed` each time the device pixel ratio changes (another display, another zoom). */
function watchPixelRatio(scope: Scope, changed: () => void): void {
  let query: MediaQueryList | null = null;
  const listen = () => {
    query = window.matchMedia(`(resolution: ${window.devicePixelRatio || 1}dppx)`);
    query.addEventListener("change", onChange, { once: true });
  };
  const onChange = () => {
    changed();
    listen();
  };
  listen();
  scope.add(() => query?.removeEventListener("change", onChange));
}

/**
 * The live picture of the sound. While something plays it is drawn once for each frame the host
 * sends of what is heard; the idle line does not move, so it is drawn once and again only when
 * its box, its pixel ratio or an input changes. Nothing is drawn while the page is hidden.
 */
export function Visualizer({ analyser, mode, active }: VisualizerProps) {
  const canvasRef = useRef<HTMLCanvasElement>(null);

  useEffect(() => {
    const canvas = canvasRef.current;
    const pen = canvas?.getContext("2d");
    if (!canvas || !pen) return;
    const scope = createScope();
    const buffers = buffersFor(analyser);
    const painter = createPainter({
      source: analyser,
      active,
      paint: (live) =>
        drawFrame(pen, canvas.clientWidth, canvas.clientHeight, analyser, live, mode, buffers),
      hidden: () => document.hidden,
      requestFrame: (callback) => requestAnimationFrame(callback),
      cancelFrame: (handle) => cancelAnimationFrame(handle),
    });
    scope.add(painter.dispose);
    let sizing = 0;

    const size = () => {
      const ratio = window.devicePixelRatio || 1;
      const box = canvas.getBoundingClientRect();
      canvas.width = Math.max(1, Math.floor(box.width * ratio));
      canvas.height = Math.max(1, Math.floor(box.height * ratio));
      pen.setTransform(ratio, 0, 0, ratio, 0, 0);
    };
    // Sizing clears the canvas, so the picture is drawn again at once.
    const resize = () => {
      size();
      painter.paintNow();
    };

    size();
    // Resized on the next frame rather than inside the observer's callback: sizing the canvas
    // moves the card's rows by fractions of a pixel, which would change the observed box again
    // while the observer is still delivering, and the page would report a resize loop.
    const observer = new ResizeObserver(() => {
      cancelAnimationFrame(sizing);
      sizing = requestAnimationFrame(resize);
    });
    observer.observe(canvas);
    scope.add(() => observer.disconnect());
    scope.add(() => cancelAnimationFrame(sizing));
    scope.listen(document, "visibilitychange", painter.request);
    watchPixelRatio(scope, resize);
    painter.request();
    return scope.dispose;
  }, [analyser, mode, active]);

  return <canvas ref={canvasRef} class="visualizer" aria-label="Audio visualization" />;
}
