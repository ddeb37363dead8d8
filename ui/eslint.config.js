// Lint for the page: the recommended JavaScript and TypeScript rules, and the rules of hooks
// (Preact's hooks follow the same rules as React's).
import js from "@eslint/js";
import reactHooks from "eslint-plugin-react-hooks";
import globals from "globals";
import tseslint from "typescript-eslint";

export default tseslint.config(
  // The command and event tables and the shared constants are generated from the host's at
  // build time.
  {
    ignores: [
      "dist/",
      "node_modules/",
      "src/bridge/commands.generated.ts",
      "src/bridge/events.generated.ts",
      "src/bridge/constants.generated.ts",
    ],
  },
  js.configs.recommended,
  ...tseslint.configs.recommended,
  {
    files: ["**/*.{ts,tsx}"],
    languageOptions: { globals: globals.browser },
    plugins: { "react-hooks": reactHooks },
    rules: {
      "react-hooks/rules-of-hooks": "error",
      "react-hooks/exhaustive-deps": "error",
      "@typescript-eslint/no-explicit-any": "error",
      // A leading underscore marks a parameter a signature needs and the body does not.
      "@typescript-eslint/no-unused-vars": ["error", { argsIgnorePattern: "^_" }],
    },
  },
  {
    // Declaring the host's globals takes `var`: only a var declaration lands on globalThis.
    files: ["**/*.d.ts"],
    rules: { "no-var": "off" },
  },
  {
    files: ["*.{js,ts}"],
    languageOptions: { globals: globals.node },
  },
);
