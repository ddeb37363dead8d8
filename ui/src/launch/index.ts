export { audioFilesOf, createLaunchRequests, type LaunchRequests } from "./run";
export { startLaunchRequests } from "./start";
