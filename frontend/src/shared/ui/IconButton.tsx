import type { ButtonHTMLAttributes, ReactNode } from "react";
import { Tooltip } from "./Tooltip";

type IconButtonProps = Omit<ButtonHTMLAttributes<HTMLButtonElement>, "aria-label" | "type"> & {
  /** What the button does: its accessible name and its tooltip. */
  label: string;
  children: ReactNode;
};

/** A button that shows only an icon; its label is said by the tooltip and to assistive technology. */
export function IconButton({ label, className = "rounded p-1 hover:bg-muted", children, ...rest }: IconButtonProps) {
  return (
    <Tooltip label={label}>
      <button type="button" className={className} aria-label={label} {...rest}>
        {children}
      </button>
    </Tooltip>
  );
}
