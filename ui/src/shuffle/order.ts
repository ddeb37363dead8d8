/** A whole number from 0 up to, not including, `bound`: the one source of chance in an order. */
export type Pick = (bound: number) => number;

/**
 * Where shuffled play stands, by entry identifier. Each round holds every queued entry once.
 * Going back past the start of a round reaches into the round before, which is all that is kept
 * of what was played: the order never holds more than three rounds.
 */
export interface ShuffleOrder {
  /** The round being played, in its order. */
  readonly round: readonly string[];
  /** Where the current entry stands in `round`. */
  readonly at: number;
  /** The round played before this one; empty at the first. */
  readonly before: readonly string[];
  /**
   * The round after this one, drawn as soon as the current entry is this round's last, so what
   * runs on from it is known ahead; none until then.
   */
  readonly after: readonly string[] | null;
}

/** `ids` in an order of chance (Fisher–Yates). */
export function shuffled(ids: readonly string[], pick: Pick): string[] {
  const order = [...ids];
  for (let i = order.length - 1; i > 0; i--) {
    const j = pick(i + 1);
    [order[i], order[j]] = [order[j] as string, order[i] as string];
  }
  return order;
}

/** A new round of `ids` that does not start with `ended`, unless nothing else is queued. */
function drawRound(ids: readonly string[], ended: string, pick: Pick): string[] {
  const others = shuffled(
    ids.filter((id) => id !== ended),
    pick,
  );
  if (others.length === 0) return [ended];
  if (others.length === ids.length) return others;
  // Any place but the first, each as likely.
  others.splice(1 + pick(others.length), 0, ended);
  return others;
}

/** Draws the next round once the current entry is the last of its own. */
function drawAhead(order: ShuffleOrder, ids: readonly string[], pick: Pick): ShuffleOrder {
  if (order.at < order.round.length - 1 || order.after !== null) return order;
  const ended = order.round[order.at];
  return ended === undefined ? order : { ...order, after: drawRound(ids, ended, pick) };
}

/** The entry that plays after the current one; none only while nothing is queued. */
export function nextInOrder(order: ShuffleOrder): string | null {
  return order.round[order.at + 1] ?? order.after?.[0] ?? null;
}

/** The entry played before the current one; none at the start of what is kept. */
export function previousInOrder(order: ShuffleOrder): string | null {
  return order.at > 0 ? (order.round[order.at - 1] ?? null) : (order.before.at(-1) ?? null);
}

function forward(order: ShuffleOrder): ShuffleOrder {
  if (order.at + 1 < order.round.length) return { ...order, at: order.at + 1 };
  return { round: order.after ?? [], at: 0, before: order.round, after: null };
}

function back(order: ShuffleOrder): ShuffleOrder {
  if (order.at > 0) return { ...order, at: order.at - 1 };
  return { round: order.before, at: order.before.length - 1, before: [], after: order.round };
}

/**
 * An entry picked out of turn plays now and counts as played in this round: it moves to just
 * after the entry that played, and what was ahead of it stays ahead.
 */
function pickOutOfTurn(order: ShuffleOrder, id: string): ShuffleOrder {
  const { round, at } = order;
  const from = round.indexOf(id);
  const rest = round.filter((entry) => entry !== id);
  const now = from >= 0 && from < at ? at : at + 1;
  const moved = [...rest.slice(0, now), id, ...rest.slice(now)];
  // The next round may not start with what now ends this one.
  const after = order.after?.[0] === moved.at(-1) ? null : order.after;
  return { ...order, round: moved, at: now, after };
}

/** `joining` spread through `list` by chance, each keeping its own order. */
function interleave(list: readonly string[], joining: readonly string[], pick: Pick): string[] {
  if (joining.length === 0) return [...list];
  const merged: string[] = [];
  let i = 0;
  let j = 0;
  while (i < list.length || j < joining.length) {
    const left = joining.length - j;
    // Each joining entry is as likely to come next as each entry of the list.
    merged.push((pick(list.length - i + left) < left ? joining[j++] : list[i++]) as string);
  }
  return merged;
}

/**
 * The rounds held to what is queued: entries no longer queued leave them, and new ones join the
 * rest of this round and the next one anywhere but at its start.
 */
function holdToQueue(order: ShuffleOrder, ids: readonly string[], pick: Pick): ShuffleOrder {
  const queued = new Set(ids);
  const kept = (list: readonly string[]) => list.filter((id) => queued.has(id));
  const round = kept(order.round);
  // The current entry may have gone: the one played before it stands in for it.
  const at = order.round.slice(0, order.at + 1).filter((id) => queued.has(id)).length - 1;
  const after = order.after && kept(order.after);
  const inRound = new Set(round);
  const added = ids.filter((id) => !inRound.has(id));
  const [opening, ...rest] = after ?? [];
  return {
    round: [
      ...round.slice(0, at + 1),
      ...interleave(round.slice(at + 1), shuffled(added, pick), pick),
    ],
    at,
    before: kept(order.before),
    after:
      opening === undefined ? null : [opening, ...interleave(rest, shuffled(added, pick), pick)],
  };
}

/** Moves the order to the current entry, however it came to be current. */
function arriveAt(order: ShuffleOrder, current: string, cameBack: boolean): ShuffleOrder {
  if (order.round[order.at] === current) return order;
  // One entry may be both the one before and the one after: where it was asked for decides.
  if (cameBack && previousInOrder(order) === current) return back(order);
  if (nextInOrder(order) === current) return forward(order);
  if (previousInOrder(order) === current) return back(order);
  return pickOutOfTurn(order, current);
}

/**
 * The order after the queue or its current entry changed: `ids` the queued entries in queue
 * order, `current` the current one, `cameBack` whether it became current as the previous entry
 * in this order. Starting (no order yet), the current entry opens the first round and the rest
 * follow by chance. None while there is no current entry.
 */
export function followQueue(
  order: ShuffleOrder | null,
  ids: readonly string[],
  current: string | null,
  pick: Pick,
  cameBack = false,
): ShuffleOrder | null {
  if (current === null || !ids.includes(current)) return null;
  const moved =
    order === null
      ? {
          round: [
            current,
            ...shuffled(
              ids.filter((id) => id !== current),
              pick,
            ),
          ],
          at: 0,
          before: [],
          after: null,
        }
      : arriveAt(holdToQueue(order, ids, pick), current, cameBack);
  return drawAhead(moved, ids, pick);
}
