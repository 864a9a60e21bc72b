// @vitest-environment jsdom
// A preview opened and closed leaves nothing of it held in the page, whatever
// it showed.
import { cleanup, render, screen } from "@testing-library/react";
import { afterEach, beforeAll, expect, it } from "vitest";
import { installBridgeTransport, type WorkspaceFilePreview } from "../../bridge";
import { createMockTransport } from "../../bridge/mockTransport";
import { trackHeldResources } from "../../canvas/frame/heldResources";
import { i18next } from "../../locales/i18n";
import { WorkspaceInspector } from "./WorkspaceInspector";

beforeAll(() => i18next.changeLanguage("en"));
afterEach(cleanup);

const record = (fields: Partial<WorkspaceFilePreview>): WorkspaceFilePreview => ({
  path: "notes.txt",
  content: "",
  size: 10,
  createdAt: "",
  modifiedAt: "",
  previewKind: "text",
  editable: true,
  ...fields,
});

it.each([
  ["a text", record({ content: "line one\n" }), "workspace-inspector-text"],
  ["a JSON table", record({ path: "shots.json", content: '[{"a":1}]' }), "json-preview-viewer"],
  ["a picture", record({ path: "p.png", previewKind: "image" }), "workspace-image"],
  ["a video", record({ path: "clip.mp4", previewKind: "video" }), "workspace-video"],
])("leaves nothing held once the preview of %s closes, however often", async (_name, preview, shown) => {
  installBridgeTransport(createMockTransport({ project_allow_asset_file: () => true }));
  const cycle = async () => {
    const view = render(
      <WorkspaceInspector
        project={{ path: "/home/u/Film" }}
        preview={preview}
        previewContent={preview.content}
        isLoading={false}
        jsonPreviewMode="viewer"
        onPreviewContentChange={() => undefined}
        onSaveFile={() => undefined}
        onOpenFolder={() => undefined}
        onClose={() => undefined}
      />,
    );
    await screen.findByTestId(shown, {}, { timeout: 15_000 });
    view.unmount();
  };
  // Once before counting: React and the document's selector engine listen
  // on the document once, for good, the first time they are used.
  await cycle();
  const tracking = trackHeldResources();
  try {
    const before = tracking.held();
    for (let round = 0; round < 2; round++) {
      await cycle();
      expect(tracking.held()).toEqual(before);
    }
  } finally {
    tracking.stop();
  }
});
