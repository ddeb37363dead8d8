export { trappedFocus } from "./focus-trap";
export { rowAfterRemoval, rowKeyAction } from "./list-keys";
export { startKeyboard } from "./start";
