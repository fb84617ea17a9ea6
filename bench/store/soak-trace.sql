set client_min_messages = warning;
-- The soak's own database only: every row write of the planner's tasks, as the database saw it, so a
-- lost, returned or doubled task can be traced to the writes that made it so.
create table if not exists public.soak_writes (
  n bigserial primary key,
  at timestamptz not null default clock_timestamp(),
  op text not null,
  id uuid not null,
  name text,
  done_today boolean,
  tag text,
  writer uuid
);
revoke all on public.soak_writes from public, anon, authenticated;

create or replace function public.soak_trace() returns trigger
language plpgsql
security definer
set search_path = pg_catalog, public
as $$
declare
  r public.tasks := case when tg_op = 'DELETE' then old else new end;
begin
  insert into public.soak_writes (op, id, name, done_today, tag, writer)
  values (tg_op, r.id, r.name, to_char(now(), 'YYYY-MM-DD') = any (coalesce(r.completed_dates, '{}')), r.tag,
          (nullif(current_setting('request.jwt.claims', true), '')::jsonb ->> 'sub')::uuid);
  return null;
end
$$;

drop trigger if exists soak_trace on public.tasks;
create trigger soak_trace after insert or update or delete on public.tasks
  for each row execute function public.soak_trace();
