// The two cards under the groups: start a group, or join one with an invite code.
import type { CSSProperties } from "react";
import { maxLengths } from "../ui/bounds";
import { errorColour, outlinedButton, primaryButton, textInput } from "../ui/looks";
import { useTheme } from "../ui/ThemeContext";
import { buttonClass, caption, GroupCard, submit } from "./GroupCard";
import type { CreateGroup, JoinGroup } from "./useCreateJoin";

export function StartOrJoin({ hasGroups, create, join }: { hasGroups: boolean; create: CreateGroup; join: JoinGroup }) {
  const theme = useTheme();
  return (
    <div className="grid gap-5 md:grid-cols-2">
      <GroupCard label="Start a group">
        <div className={`${caption} mb-3`} style={{ color: theme.accentSoft }}>
          {hasGroups ? "Start Another Group" : "Start a Group"}
        </div>
        {create.showCreate ? (
          <OneFieldForm
            label="Group name"
            placeholder="e.g. The Household"
            value={create.newGroupName}
            onChange={create.setNewGroupName}
            error={create.createError}
            submitLabel="Create"
            submitStyle={primaryButton(theme)}
            onSubmit={create.create}
            onCancel={() => create.setShowCreate(false)}
            maxLength={maxLengths.groupName}
          />
        ) : (
          <button
            type="button"
            className={`${buttonClass} w-full`}
            style={primaryButton(theme)}
            onClick={() => create.setShowCreate(true)}
          >
            Create a group
          </button>
        )}
      </GroupCard>
      <GroupCard label="Have an invite">
        <div className={`${caption} mb-3`} style={{ color: theme.accentSoft }}>
          Have an Invite?
        </div>
        {join.incomingInvite && (
          <p className="text-sm mb-2">
            You've been invited to join{" "}
            <span style={{ color: theme.accentSoft }}>{join.incomingInvite.group_name}</span>.
          </p>
        )}
        {join.showJoin ? (
          <OneFieldForm
            label="Invite code"
            placeholder="Paste invite code or link"
            value={join.joinCode}
            onChange={join.setJoinCode}
            error={join.joinError}
            submitLabel="Join group"
            submitStyle={outlinedButton(theme)}
            onSubmit={join.join}
            onCancel={() => join.setShowJoin(false)}
          />
        ) : (
          <button
            type="button"
            className={`${buttonClass} w-full`}
            style={outlinedButton(theme)}
            onClick={() => join.setShowJoin(true)}
          >
            Join with a code
          </button>
        )}
      </GroupCard>
    </div>
  );
}

// A name or code to enter, with its error and Cancel.
function OneFieldForm(props: {
  label: string;
  placeholder: string;
  value: string;
  onChange: (value: string) => void;
  error: string;
  submitLabel: string;
  submitStyle: CSSProperties;
  onSubmit: () => void;
  onCancel: () => void;
  maxLength?: number;
}) {
  const theme = useTheme();
  return (
    <form className="space-y-2" onSubmit={submit(props.onSubmit)}>
      <input
        autoFocus
        aria-label={props.label}
        placeholder={props.placeholder}
        value={props.value}
        maxLength={props.maxLength}
        onChange={(e) => props.onChange(e.target.value)}
        className="w-full rounded-sm px-3 py-2 text-sm"
        style={textInput(theme)}
      />
      {props.error && (
        <p className="text-[12px]" style={{ color: errorColour }}>
          {props.error}
        </p>
      )}
      <div className="flex gap-2">
        <button type="submit" className={buttonClass} style={props.submitStyle}>
          {props.submitLabel}
        </button>
        <button type="button" className={buttonClass} style={outlinedButton(theme)} onClick={props.onCancel}>
          Cancel
        </button>
      </div>
    </form>
  );
}
