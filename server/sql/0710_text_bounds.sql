-- Every text a user writes into a table has a longest length, the one its form allows: a task's name
-- 200 characters, a category 100, a trip's or an event's name 100, and so on below. The bound is
-- checked on every new value and refused as a check violation (23514) naming the bound, so a batch of
-- changes refuses that one change only. Values stored before it are kept: a row keeps reading, and
-- its other columns keep saving, until that text itself is changed (a plain check would refuse any
-- save of such a row).

create or replace function app_private.refuse_long_texts()
returns trigger language plpgsql set search_path = '' as $$
declare
  fresh jsonb := to_jsonb(new);
  stored jsonb := case when tg_op = 'UPDATE' then to_jsonb(old) end;
  i int := 0;
  col text;
  longest int;
  v jsonb;
  bound text;
begin
  -- The arguments are pairs: a column (text, or a list of texts, each bounded) and its longest length.
  while i + 1 < tg_nargs loop
    col := tg_argv[i];
    longest := tg_argv[i + 1]::int;
    i := i + 2;
    v := fresh -> col;
    if v is null or jsonb_typeof(v) = 'null' or (stored is not null and v = stored -> col) then
      continue;
    end if;
    if (jsonb_typeof(v) = 'string' and char_length(v #>> '{}') > longest)
       or (jsonb_typeof(v) = 'array'
           and exists (select 1 from pg_catalog.jsonb_array_elements_text(v) e(t)
                        where char_length(e.t) > longest
                          and not coalesce(jsonb_typeof(stored -> col) = 'array' and (stored -> col) ? e.t, false))) then
      bound := tg_table_name || '_' || col || '_length';
      raise exception 'new row for relation "%" violates check constraint "%"', tg_table_name, bound
        using errcode = 'check_violation', constraint = bound, table = tg_table_name, column = col,
              detail = format(case when jsonb_typeof(v) = 'array' then 'Each of %s may be at most %s characters long.'
                                   else '%s may be at most %s characters long.' end, col, longest);
    end if;
  end loop;
  return new;
end
$$;
revoke all on function app_private.refuse_long_texts() from public;

create trigger tasks_text_bounds before insert or update on public.tasks for each row
  execute function app_private.refuse_long_texts(
    'name', '200', 'category', '100', 'urgency', '100', 'frequency', '100', 'due_time', '100', 'tag', '200',
    'workout_type', '100', 'exercise_type', '100', 'completed_dates', '40');
create trigger transactions_text_bounds before insert or update on public.transactions for each row
  execute function app_private.refuse_long_texts('name', '200', 'category', '100');
create trigger trips_text_bounds before insert or update on public.trips for each row
  execute function app_private.refuse_long_texts('name', '100');
create trigger events_text_bounds before insert or update on public.events for each row
  execute function app_private.refuse_long_texts('name', '100');
create trigger books_text_bounds before insert or update on public.books for each row
  execute function app_private.refuse_long_texts('title', '300', 'author', '300');
create trigger custom_themes_text_bounds before insert or update on public.custom_themes for each row
  execute function app_private.refuse_long_texts('name', '100');
create trigger profiles_text_bounds before insert or update on public.profiles for each row
  execute function app_private.refuse_long_texts(
    'family_nickname', '60', 'theme_id', '100', 'timezone', '100', 'categories', '100');
create trigger support_tickets_text_bounds before insert on public.support_tickets for each row
  execute function app_private.refuse_long_texts('email', '320');
