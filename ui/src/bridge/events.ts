import type { EventTable } from "./events.generated";

// The host's events as types, from the table generated out of the host's own at build time.

export { eventNames, eventPayloadChecks } from "./events.generated";

export type EventName = keyof EventTable;

/** What the host sends with the event. */
export type PayloadOf<N extends EventName> = EventTable[N];
