// Text lookups that must not type-check: `npm run typecheck` fails when one of
// the lines below stops being an error (an unused @ts-expect-error), so the
// English tree keeps guarding every key the page names. Never called; nothing
// here reaches the bundle.
import i18next, { type TFunction } from "i18next";
import { textKeysIn, type Translate } from "../shared/lib/textKeys";

export function lookupsTheTreesRefuse(t: TFunction, translate: Translate): void {
  // @ts-expect-error a key the trees do not hold, through useTranslation's t
  t("agent.desktop.noSuchText");
  // @ts-expect-error the same through the instance
  i18next.t("app.noSuchText");
  // @ts-expect-error a group is not a text
  t("agent.desktop.eventCard");
  // @ts-expect-error through a function that takes t
  translate("agent.desktop.noSuchText");
  // @ts-expect-error a name its group does not hold
  textKeysIn("agent.desktop.eventCard")("noSuchName");
}
