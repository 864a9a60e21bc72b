/** The extra windows load the same page; `view` in the query names them. */
export type WindowView = "recharge" | "credits-detail";

export function readWindowView(search: string): WindowView | null {
  const view = new URLSearchParams(search).get("view");
  return view === "recharge" || view === "credits-detail" ? view : null;
}
