import { expect, it } from "vitest";
import { readWindowView } from "./windowView";

it.each([
  ["?view=recharge", "recharge"],
  ["?lang=en&view=credits-detail", "credits-detail"],
  ["", null],
  ["?view=settings", null],
  ["?view=Recharge", null],
])("reads the window view from %j", (search, expected) => {
  expect(readWindowView(search)).toBe(expected);
});
