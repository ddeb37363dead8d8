import { describe, expect, test } from "vitest";
import { installFakeHost } from "../../test/fake-host";
import { createScope } from "../shared";
import { connectToHost, type Visibility } from "./host-analyser";

describe("the host's analyser", () => {
  function page(state: DocumentVisibilityState) {
    const target = new EventTarget() as Visibility & { visibilityState: DocumentVisibilityState };
    target.visibilityState = state;
    return target;
  }

  test("reports whether the page is shown at once and at every change, until it ends", async () => {
    const host = installFakeHost({ "media|frames": () => null });
    const shown = page("hidden");
    const scope = createScope();
    connectToHost(shown, scope);
    shown.visibilityState = "visible";
    shown.dispatchEvent(new Event("visibilitychange"));
    shown.visibilityState = "hidden";
    shown.dispatchEvent(new Event("visibilitychange"));
    scope.dispose();
    shown.dispatchEvent(new Event("visibilitychange"));
    await Promise.resolve();
    expect(host.calls).toEqual([
      { cmd: "media|frames", args: { visible: false } },
      { cmd: "media|frames", args: { visible: true } },
      { cmd: "media|frames", args: { visible: false } },
    ]);
  });

  test("a refused report is not an unhandled failure", async () => {
    installFakeHost({ "media|frames": () => Promise.reject("refused") });
    const scope = createScope();
    connectToHost(page("visible"), scope);
    await new Promise((resolve) => setTimeout(resolve, 0));
    scope.dispose();
  });
});
