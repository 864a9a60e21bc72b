// The sidebar's row and menu classes, shared by its lists and its account footer.
export const ROW = "group flex w-full items-center gap-2 rounded-md px-2 py-1.5 text-left hover:bg-accent";
export const MENU = "z-50 min-w-40 rounded-md border border-border bg-popover p-1 text-popover-foreground shadow-md";
export const MENU_ITEM =
  "flex cursor-default items-center gap-2 rounded px-2 py-1.5 outline-none data-[highlighted]:bg-accent";
