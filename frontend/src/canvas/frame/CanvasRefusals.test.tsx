// @vitest-environment jsdom
import { cleanup, render, screen } from "@testing-library/react";
import { afterEach, expect, it } from "vitest";
import "../../locales/i18n";
import type { RefusedDocument } from "../../shared/lib/textFile";
import { CanvasRefusals, useReportRefusedDocuments } from "./CanvasRefusals";

afterEach(cleanup);

const TOO_LARGE = "无效输入: 项目文档超过 32 MiB，无法读取";
const config: RefusedDocument = { path: "project_config.json", error: TOO_LARGE };
const plan: RefusedDocument = { path: "plans/EP01.json", error: "无效输入: 文件不是 UTF-8 文本" };

function Reader({ refused }: { refused: RefusedDocument[] }) {
  useReportRefusedDocuments(refused);
  return null;
}

const shown = () => screen.queryAllByTestId("document-refused").map((notice) => notice.textContent);

it("lists the page's refusals and those its readers report, each path once, while the readers are there", () => {
  const view = render(
    <CanvasRefusals refused={[config]}>
      <Reader refused={[plan, config]} />
    </CanvasRefusals>,
  );
  expect(shown()).toEqual([
    "project_config.json 无法读取：项目文档超过 32 MiB，无法读取",
    "plans/EP01.json 无法读取：文件不是 UTF-8 文本",
  ]);
  // A reader read again reports its new list; one that goes takes its list with it.
  view.rerender(
    <CanvasRefusals refused={[config]}>
      <Reader refused={[]} />
    </CanvasRefusals>,
  );
  expect(shown()).toEqual(["project_config.json 无法读取：项目文档超过 32 MiB，无法读取"]);
  view.rerender(
    <CanvasRefusals refused={[]}>
      <Reader refused={[plan]} />
    </CanvasRefusals>,
  );
  expect(shown()).toHaveLength(1);
  view.rerender(<CanvasRefusals refused={[]}>{null}</CanvasRefusals>);
  expect(shown()).toEqual([]);
});
