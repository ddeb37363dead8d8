import { test } from "node:test";
import assert from "node:assert/strict";
import { dependenciesOf } from "./make-dependencies.mjs";

test("every dependency is read, however the compiler wrapped and escaped it", () => {
  const cases = [
    ["one line", "out.o: a.cpp b.h\n", ["a.cpp", "b.h"]],
    [
      "continued lines",
      "out.o: a.cpp \\\n  lib/b.h \\\n  lib/c.h\n",
      ["a.cpp", "lib/b.h", "lib/c.h"],
    ],
    ["an escaped space", "out.o: my\\ dir/a.cpp b.h\n", ["my dir/a.cpp", "b.h"]],
    ["a colon inside a path", "out.o: /x/a:b.h c.h\n", ["/x/a:b.h", "c.h"]],
    ["nothing listed", "out.o:\n", []],
    ["no rule", "", []],
  ];
  for (const [what, text, expected] of cases)
    assert.deepEqual(dependenciesOf(text), expected, what);
});
