// The page's text keys as types. i18next knows the English tree (see
// locales/i18next.d.ts), so `t` refuses a key the tree lacks; these types carry
// the same check to code that takes `t` or passes keys around.
import type { DefaultNamespace, NsResource, ParseKeys, TOptions } from "i18next";

type Texts = NsResource<DefaultNamespace>;

type GroupsOf<Tree, Prefix extends string = ""> = {
  [Name in keyof Tree & string]: Tree[Name] extends string | readonly string[]
    ? never
    : `${Prefix}${Name}` | GroupsOf<Tree[Name], `${Prefix}${Name}.`>;
}[keyof Tree & string];

type ListsOf<Tree, Prefix extends string = ""> = {
  [Name in keyof Tree & string]: Tree[Name] extends readonly string[]
    ? `${Prefix}${Name}`
    : Tree[Name] extends string
      ? never
      : ListsOf<Tree[Name], `${Prefix}${Name}.`>;
}[keyof Tree & string];

/** The key of one text of the page. */
export type TextKey = ParseKeys;

/** The key of a list of texts, read with `returnObjects`. */
export type TextListKey = ListsOf<Texts>;

/** The key of a group of texts, such as "agent.desktop.eventCard". */
export type TextGroup = GroupsOf<Texts>;

/** What follows `Start` in the keys that begin with it: `KeysAfter<"agent.settings.account.">`. */
export type KeysAfter<Start extends string> = TextKey extends infer Key
  ? Key extends `${Start}${infer Rest}`
    ? Rest
    : never
  : never;

/** The names of the texts under a group (a nested name holds its dots). */
export type TextName<Group extends TextGroup> = KeysAfter<`${Group}.`>;

/** `t` as code that reads texts takes it; `useTranslation`'s `t` fits, and so does a test's stand-in. */
export interface Translate {
  (key: TextKey, options?: TOptions): string;
  (key: TextListKey, options: { returnObjects: true }): unknown;
}

/** The full keys of one group's texts from their names: `textKeysIn("agent.desktop.eventCard")("taskDone")`. */
export function textKeysIn<Group extends TextGroup>(group: Group) {
  return <Name extends TextName<Group>>(name: Name) => `${group}.${name}` as `${Group}.${Name}`;
}

/**
 * The text of a key the compiler cannot check: one built from data known only
 * at run time (a kind, a state, a field read from a file) or read back from the
 * store, or one left without an entry on purpose, whose `defaultValue` stands
 * in. Write a built key's fixed start in the call,
 * uncheckedText(t, `agent.desktop.eventCard.${kind}`), so the key test can check
 * it, and give every name the data can hold its text in both trees (or pass a
 * `defaultValue`). Going through `Translate` also spares the compiler: i18next's
 * own `t` type works through every key of the tree for a key it cannot narrow.
 */
export function uncheckedText(t: Translate, key: string, options?: TOptions): string {
  return t(key as TextKey, options);
}
