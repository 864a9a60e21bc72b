import * as Menu from "@radix-ui/react-dropdown-menu";
import { Check, ChevronDown, Plus } from "lucide-react";
import type { ReactNode } from "react";
import { useTranslation } from "react-i18next";
import { keepClear } from "../../shared/ui/clearCorner";
import { Tooltip } from "../../shared/ui/Tooltip";

const MENU =
  "z-50 max-h-80 min-w-48 overflow-y-auto rounded-md border border-border bg-popover p-1 text-sm text-popover-foreground shadow-md";
const MENU_ITEM =
  "flex cursor-default items-center gap-2 rounded px-2 py-1.5 outline-none data-[highlighted]:bg-accent data-[disabled]:opacity-50";

export interface PickerOption {
  id: string;
  name: string;
  description?: string;
}

/** A compact select of the composer's toolbar: a trigger showing the value and a menu of options. */
function ComposerSelect({
  className,
  label,
  value,
  options,
  selectedId,
  disabled = false,
  onSelect,
  footer,
  testId,
}: {
  className: string;
  label: string;
  value: string;
  options: PickerOption[];
  selectedId: string | null;
  disabled?: boolean;
  onSelect(id: string): void;
  footer?: ReactNode;
  testId: string;
}) {
  // The slot holds the width the toolbar gives this select, whether or not the
  // trigger is wrapped (a locked one is, for its tooltip).
  return (
    <div className={`agent-composer-select-slot ${className}`} data-locked={disabled || undefined}>
      <Menu.Root>
        <Tooltip label={value}>
          <Menu.Trigger
            className="agent-composer-select flex min-w-0 items-center rounded-md py-1 text-xs text-muted-foreground hover:bg-muted disabled:opacity-60"
            aria-label={label}
            disabled={disabled}
            data-testid={testId}
          >
            <span className="agent-composer-select-value">{value}</span>
            {disabled ? null : <ChevronDown className="size-3 shrink-0" />}
          </Menu.Trigger>
        </Tooltip>
        <Menu.Portal>
          <Menu.Content className={MENU} align="start" side="top" {...keepClear}>
            {options.map((option) => (
              <Menu.Item key={option.id} className={MENU_ITEM} onSelect={() => onSelect(option.id)}>
                <Check className={`size-3.5 shrink-0 ${option.id === selectedId ? "" : "invisible"}`} />
                <span className="flex min-w-0 flex-col">
                  <span className="truncate">{option.name}</span>
                  {option.description ? (
                    <span className="agent-text-meta truncate text-muted-foreground">{option.description}</span>
                  ) : null}
                </span>
              </Menu.Item>
            ))}
            {footer}
          </Menu.Content>
        </Menu.Portal>
      </Menu.Root>
    </div>
  );
}

export interface ComposerPickersProps {
  projectTypeOptions: PickerOption[];
  selectedProjectTypeId: string | null;
  projectOptions: PickerOption[];
  selectedProjectId: string | null;
  defaultProjectLabel?: string;
  modelOptions: PickerOption[];
  selectedModelId: string | null;
  /** Both true while a conversation is open. */
  isProjectTypeSelectionLocked: boolean;
  isProjectSelectionLocked: boolean;
  onProjectTypeChange(id: string): void;
  onProjectChange(id: string): void;
  onCreateProject(): void;
  onModelChange(id: string): void;
}

/** The project type, project and model choices beside the composer's buttons. */
export function ComposerPickers(props: ComposerPickersProps) {
  const { t } = useTranslation();
  const type = props.projectTypeOptions.find((o) => o.id === props.selectedProjectTypeId);
  const project = props.projectOptions.find((o) => o.id === props.selectedProjectId);
  const model = props.modelOptions.find((o) => o.id === props.selectedModelId);
  return (
    <div className="agent-composer-toolbar flex min-w-0 items-center">
      {props.projectTypeOptions.length > 0 ? (
        <ComposerSelect
          className="agent-composer-project-type-select"
          label={t("agent.desktop.projectTemplate")}
          value={type?.name ?? props.projectTypeOptions[0].name}
          options={props.projectTypeOptions}
          selectedId={props.selectedProjectTypeId}
          disabled={props.isProjectTypeSelectionLocked}
          onSelect={props.onProjectTypeChange}
          testId="composer-project-type-select"
        />
      ) : null}
      <ComposerSelect
        className="agent-composer-project-select"
        label={t("agent.desktop.chooseProject")}
        value={project?.name ?? props.defaultProjectLabel ?? t("agent.desktop.defaultProjectName")}
        options={props.projectOptions}
        selectedId={props.selectedProjectId}
        disabled={props.isProjectSelectionLocked}
        onSelect={props.onProjectChange}
        footer={
          <>
            {props.projectOptions.length > 0 ? <Menu.Separator className="my-1 h-px bg-border" /> : null}
            <Menu.Item className={MENU_ITEM} onSelect={props.onCreateProject}>
              <Plus className="size-3.5 shrink-0" />
              {t("agent.desktop.createProjectConfirm")}
            </Menu.Item>
          </>
        }
        testId="composer-project-select"
      />
      {props.modelOptions.length > 0 ? (
        <ComposerSelect
          className="agent-composer-model-select"
          label={t("agent.desktop.chooseModel")}
          value={model?.name ?? t("agent.desktop.chooseModel")}
          options={props.modelOptions}
          selectedId={props.selectedModelId}
          onSelect={props.onModelChange}
          testId="composer-model-select"
        />
      ) : null}
    </div>
  );
}
