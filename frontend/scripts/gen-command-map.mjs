// Writes src/bridge/commandMap.generated.ts from src/bridge/commandSchema.json,
// the native program's description of its commands and records (written by
// its `mirevak-command-schema` tool; a native test keeps the committed copy
// current). Every command gets its argument object and its answer, and every
// record two forms: as the native side reads it (in arguments) and as it
// writes it (in answers). So a misspelt command, a wrong argument key or a
// field renamed on the native side fails the page's type check. The
// refusals the page acts on come with it, by name, so that the page never
// types a native text again.
import { readFileSync, writeFileSync, existsSync } from "node:fs";
import { join, dirname } from "node:path";
import { fileURLToPath } from "node:url";

const here = dirname(fileURLToPath(import.meta.url));
const bridge = join(here, "..", "src", "bridge");
const input = join(bridge, "commandSchema.json");
const output = join(bridge, "commandMap.generated.ts");

const schema = JSON.parse(readFileSync(input, "utf8"));
const records = schema.records;

/** Names of the record maps, by direction: "in" as read, "out" as written. */
const MAP = { in: "NativeRecordsIn", out: "NativeRecordsOut" };
const SCALARS = { string: "string", boolean: "boolean", json: "JsonValue", null: "null" };

/** A member name, quoted only when it is not an identifier. */
function prop(key) {
  return /^[A-Za-z_$][\w$]*$/.test(key) ? key : JSON.stringify(key);
}

function fail(text) {
  throw new Error(`command map: ${text} (in ${input})`);
}

/** The TypeScript form of a described type; `used` collects the records met. */
function tsType(type, direction, used) {
  if (typeof type === "string") {
    if (SCALARS[type]) return SCALARS[type];
    if (/^[iuf](8|16|32|64)$/.test(type)) return "number";
    fail(`no TypeScript form for the type "${type}"`);
  }
  if (type.optional !== undefined) return `${tsType(type.optional, direction, used)} | null`;
  if (type.list !== undefined) return `Array<${tsType(type.list, direction, used)}>`;
  if (type.map !== undefined) return `Record<string, ${tsType(type.map, direction, used)}>`;
  if (type.oneOf !== undefined) return type.oneOf.map((t) => tsType(t, direction, used)).join(" | ");
  if (type.record !== undefined) {
    if (!records[type.record]) fail(`the record "${type.record}" is not described`);
    used.add(type.record);
    return `${MAP[direction]}[${JSON.stringify(type.record)}]`;
  }
  fail(`no TypeScript form for the type ${JSON.stringify(type)}`);
}

/** Whether a value of the type may be null. */
function takesNull(type) {
  return type === "json" || type === "null" || (typeof type === "object" && type.optional !== undefined);
}

/** One member of a record as the native side reads it, or null when it never reads it. */
function readMember(field, used) {
  if (field.read === false) return null;
  let ts = tsType(field.type, "in", used);
  // An optional field reads null as empty, whatever its type.
  if (field.presence === "optional" && !takesNull(field.type)) ts += " | null";
  return `${prop(field.key)}${field.presence === "required" ? "" : "?"}: ${ts}`;
}

/** One member of a record as the native side writes it, or null when it never writes it. */
function writtenMember(field, used) {
  const key = prop(field.key);
  switch (field.written ?? "always") {
    case "never":
      return null;
    case "always":
      return `${key}: ${tsType(field.type, "out", used)}`;
    case "notNull":
      // Left out instead of written as null.
      if (typeof field.type === "object" && field.type.optional !== undefined) {
        return `${key}?: ${tsType(field.type.optional, "out", used)}`;
      }
      return `${key}${takesNull(field.type) ? "?" : ""}: ${tsType(field.type, "out", used)}`;
    case "sometimes":
      return `${key}?: ${tsType(field.type, "out", used)}`;
    default:
      fail(`the field "${field.key}" has an unknown "written": ${field.written}`);
  }
}

function objectType(members, indent) {
  if (members.length === 0) return "Record<string, never>";
  const pad = " ".repeat(indent + 2);
  return `{\n${members.map((m) => `${pad}${m};`).join("\n")}\n${" ".repeat(indent)}}`;
}

const argTypes = [];
const resultTypes = [];
const reached = { in: new Set(), out: new Set() };
for (const command of schema.commands) {
  const members = command.args.map((arg) => {
    const optional = typeof arg.type === "object" && arg.type.optional !== undefined;
    return `${prop(arg.key)}${optional ? "?" : ""}: ${tsType(arg.type, "in", reached.in)}`;
  });
  argTypes.push(`  ${command.name}: ${objectType(members, 2)};`);
  resultTypes.push(`  ${command.name}: ${tsType(command.result, "out", reached.out)};`);
}
if (argTypes.length < 100) fail(`only ${argTypes.length} commands are described`);

/** Every record reached from the commands in one direction, with the records its fields reach. */
function recordMap(direction) {
  const member = direction === "in" ? readMember : writtenMember;
  const done = new Map();
  const pending = [...reached[direction]];
  while (pending.length > 0) {
    const name = pending.pop();
    if (done.has(name)) continue;
    const used = new Set();
    const members = records[name].fields.map((f) => member(f, used)).filter((m) => m !== null);
    done.set(name, objectType(members, 2));
    pending.push(...used);
  }
  return [...done.keys()].sort().map((name) => `  ${JSON.stringify(name)}: ${done.get(name)};`);
}

const actedOn = schema.refusalsActedOn ?? fail("no refusalsActedOn");
const refusalLines = Object.entries(actedOn).map(([name, text]) => `  ${prop(name)}: ${JSON.stringify(text)},`);

const lines = [
  "// Generated by scripts/gen-command-map.mjs from commandSchema.json. Do not edit.",
  'import type { JsonValue } from "./wire";',
  "",
  "/** Each command's argument object. */",
  "export interface NativeCommandArgs {",
  ...argTypes,
  "}",
  "",
  "/** Each command's answer. */",
  "export interface NativeCommandResults {",
  ...resultTypes,
  "}",
  "",
  "/** The records the commands take, as the native side reads them. */",
  `export interface ${MAP.in} {`,
  ...recordMap("in"),
  "}",
  "",
  "/** The records the commands answer, as the native side writes them. */",
  `export interface ${MAP.out} {`,
  ...recordMap("out"),
  "}",
  "",
  '/** The native refusals the page acts on, by name ("{}" stands for a name the native side fills in). */',
  "export const REFUSALS_ACTED_ON = {",
  ...refusalLines,
  "} as const;",
  "",
];
const text = lines.join("\n");
if (!existsSync(output) || readFileSync(output, "utf8") !== text) writeFileSync(output, text);
