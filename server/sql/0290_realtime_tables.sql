-- Tables on the change feed: a shared list's tasks and a conversation's messages. The tables come
-- with earlier migrations; one that does not exist (yet) is left out.
do $$
declare
  t text;
begin
  foreach t in array array['public.tasks', 'public.messages'] loop
    if to_regclass(t) is not null then
      perform realtime.enable(t::regclass);
    end if;
  end loop;
end
$$;
