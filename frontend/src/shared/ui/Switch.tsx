import { Tooltip } from "./Tooltip";
/** An on/off switch: a checkbox with the switch role, drawn as a track and a knob. */
export function Switch({
  checked,
  onChange,
  label,
  disabled = false,
  testId,
}: {
  checked: boolean;
  onChange(checked: boolean): void;
  label: string;
  disabled?: boolean;
  testId?: string;
}) {
  return (
    <Tooltip label={label}>
      <label className="inline-flex shrink-0 items-center">
        <input
          type="checkbox"
          role="switch"
          className="peer sr-only"
          checked={checked}
          disabled={disabled}
          aria-label={label}
          onChange={(e) => onChange(e.target.checked)}
          data-testid={testId}
        />
        <span className="relative h-5 w-9 cursor-pointer rounded-full bg-input transition peer-checked:bg-primary peer-focus-visible:ring-2 peer-focus-visible:ring-ring peer-disabled:opacity-50 after:absolute after:top-0.5 after:left-0.5 after:size-4 after:rounded-full after:bg-background after:shadow after:transition peer-checked:after:translate-x-4" />
      </label>
    </Tooltip>
  );
}
