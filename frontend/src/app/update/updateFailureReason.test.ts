import { expect, it } from "vitest";
import { updateFailureReason } from "./updateFailureReason";

it.each([
  [new TypeError("boom"), "TypeError: boom"],
  [Object.assign(new Error(""), { name: "" }), "none"],
  ["The signature verification failed", "The signature verification failed"],
  [42, "42"],
  [{ error: "  ", reason: " disk full " }, "disk full"],
  [{ code: 7 }, '{"code":7}'],
  ["", "none"],
  ["x".repeat(501), `${"x".repeat(500)}...`],
])("an install failure %j reads %j", (failure, reason) => {
  expect(updateFailureReason(failure, "none")).toBe(reason);
});
