-- A group's events are deleted only by their maker while still a member: a delete that names no rows
-- meets only this rule, not the read rule.
drop policy if exists group_events_delete_own on public.group_events;
create policy group_events_delete_own on public.group_events for delete to authenticated
  using ((select auth.aal_ok()) and created_by = (select auth.uid())
         and app_private.is_group_member(group_id, (select auth.uid())));

-- As before, a block ends the shared groups; whoever leaves a group so is noted as removed from it, as
-- remove_group_member notes, so an invite made before the block does not let them back after an unblock.
create or replace function app_private.block_cleanup_groups(p_blocker uuid, p_target uuid) returns void
language plpgsql security definer set search_path = '' as $$
declare
  g record;
  leaver uuid;
begin
  for g in select x.id, x.created_by from public.groups x
            where app_private.is_group_member(x.id, p_blocker) and app_private.is_group_member(x.id, p_target)
            for update loop
    leaver := case when g.created_by = p_target then p_blocker else p_target end;
    delete from public.group_ownership_transfers t
     where t.group_id = g.id and t.status = 'pending'
       and (t.from_user in (p_blocker, p_target) or t.to_user in (p_blocker, p_target));
    delete from public.group_members m where m.group_id = g.id and m.user_id = leaver;
    insert into app_private.group_member_removals (group_id, user_id) values (g.id, leaver)
      on conflict (group_id, user_id) do update set removed_at = now();
  end loop;
end
$$;
revoke all on function app_private.block_cleanup_groups(uuid, uuid) from public;
