// Build step for the page: writes its typed tables of commands and events and the constants it
// shares with the host, a TypeScript module each, from the host's own (src/lib/bridge_commands.h,
// src/lib/bridge_events.h, src/lib/peaks.h, src/lib/audio_files.h, src/lib/playlists.h,
// src/lib/audio_listing.h), and its font stacks as a style sheet (src/lib/font_stack.h). The
// exporter is compiled with the system compiler alone,
// so the page builds before, and without, the host's CMake build.
//   node page-commands.mjs COMMANDS.ts EVENTS.ts CONSTANTS.ts FONTS.css
// Only what changed is compiled again: each object's dependency file, written by the compiler,
// lists the headers it was built from. A module is rewritten only when its text changes, so a
// watching dev server sees no change for nothing.
import { execFileSync } from "node:child_process";
import { existsSync, mkdirSync, readFileSync, statSync, writeFileSync } from "node:fs";
import { basename, dirname, join, resolve } from "node:path";
import { fileURLToPath } from "node:url";
import { dependenciesOf } from "./make-dependencies.mjs";

const [commandsFile, eventsFile, constantsFile, fontsFile] = process.argv.slice(2);
if (!commandsFile || !eventsFile || !constantsFile || !fontsFile) {
  console.error("usage: page-commands.mjs COMMANDS.ts EVENTS.ts CONSTANTS.ts FONTS.css");
  process.exit(2);
}

const root = resolve(dirname(fileURLToPath(import.meta.url)), "..");
const buildDir = join(root, "build", "page-commands");
const sources = ["tools/export-commands.cpp", "src/lib/page_types.cpp"];
const compiler = process.env.CXX || "c++";
const flags = ["-std=c++20", "-O0", "-I", join(root, "src")];

const modified = (path) => statSync(path).mtimeMs;

function upToDate(output, inputs) {
  if (!existsSync(output)) return false;
  const built = modified(output);
  return inputs.every((input) => existsSync(input) && modified(input) <= built);
}

mkdirSync(buildDir, { recursive: true });
const objects = sources.map((source) => {
  const object = join(buildDir, basename(source, ".cpp") + ".o");
  const depfile = object.replace(/\.o$/, ".d");
  const inputs = existsSync(depfile)
    ? dependenciesOf(readFileSync(depfile, "utf8")).map((path) => resolve(root, path))
    : [];
  if (inputs.length === 0 || !upToDate(object, inputs)) {
    execFileSync(compiler, [...flags, "-MMD", "-MF", depfile, "-c", source, "-o", object], {
      cwd: root,
      stdio: "inherit",
    });
  }
  return object;
});

const exporter = join(buildDir, "export-commands");
if (!upToDate(exporter, objects)) {
  execFileSync(compiler, [...objects, "-o", exporter], { stdio: "inherit" });
}

function write(outFile, args) {
  const table = execFileSync(exporter, args, { encoding: "utf8" });
  const current = existsSync(outFile) ? readFileSync(outFile, "utf8") : null;
  if (table !== current) writeFileSync(outFile, table);
}
write(commandsFile, []);
write(eventsFile, ["events"]);
write(constantsFile, ["constants"]);
write(fontsFile, ["fonts"]);
