export { MainView } from "./MainView";
export { countLabel, positionLabel, statusLabel } from "./queue-labels";
