-- Buckets and stored objects. Files live on disk under the server's data folder, one file per stored
-- version; these rows say what exists, and row rules on storage.objects decide who may write, read or
-- remove an object, under the caller's own role as for any table.

create schema if not exists storage;
grant usage on schema storage to anon, authenticated;

create table if not exists storage.buckets (
  id text primary key check (id ~ '^[a-z0-9][a-z0-9_-]{0,62}$' and id not in ('public', 'sign', 'authenticated')),
  name text not null unique,
  public boolean not null default false,
  file_size_limit bigint check (file_size_limit is null or file_size_limit > 0),
  allowed_mime_types text[],
  created_at timestamptz not null default now(),
  updated_at timestamptz not null default now()
);

create table if not exists storage.objects (
  id uuid primary key default gen_random_uuid(),
  bucket_id text not null references storage.buckets (id),
  name text not null check (length(name) between 1 and 1024),
  owner uuid default auth.uid(),
  content_type text not null default 'application/octet-stream',
  size bigint not null default 0,
  cache_control text,
  metadata jsonb not null default '{}',
  version uuid not null,               -- names the file on disk
  created_at timestamptz not null default now(),
  updated_at timestamptz not null default now(),
  unique (bucket_id, name)
);

-- "a/b/c.jpg" -> {a,b}; the folder parts row rules test.
create or replace function storage.foldername(name text) returns text[]
language sql immutable as $$
  select (string_to_array(name, '/'))[1:greatest(cardinality(string_to_array(name, '/')) - 1, 0)]
$$;

create or replace function storage.filename(name text) returns text
language sql immutable as $$
  select (string_to_array(name, '/'))[cardinality(string_to_array(name, '/'))]
$$;
grant execute on function storage.foldername(text), storage.filename(text) to anon, authenticated;

alter table storage.buckets enable row level security;
alter table storage.objects enable row level security;
grant select on storage.buckets to anon, authenticated;
grant select, insert, update, delete on storage.objects to anon, authenticated;

drop policy if exists buckets_readable on storage.buckets;
create policy buckets_readable on storage.buckets for select using (true);

-- Served at public addresses without any token: only for public buckets, and without row rules, as
-- anyone holding the address may fetch the file.
create or replace function storage.public_object(p_bucket text, p_name text)
returns table (id uuid, content_type text, size bigint, version uuid, cache_control text, updated_at timestamptz)
language sql stable security definer set search_path = storage, pg_temp as $$
  select o.id, o.content_type, o.size, o.version, o.cache_control, o.updated_at
    from storage.objects o join storage.buckets b on b.id = o.bucket_id
   where b.public and o.bucket_id = p_bucket and o.name = p_name
$$;

-- Served at signed addresses: the server checks the signature before it asks.
create or replace function storage.signed_object(p_bucket text, p_name text)
returns table (id uuid, content_type text, size bigint, version uuid, cache_control text, updated_at timestamptz)
language sql stable security definer set search_path = storage, pg_temp as $$
  select o.id, o.content_type, o.size, o.version, o.cache_control, o.updated_at
    from storage.objects o where o.bucket_id = p_bucket and o.name = p_name
$$;
revoke all on function storage.public_object(text, text), storage.signed_object(text, text) from public;
grant execute on function storage.public_object(text, text), storage.signed_object(text, text) to anon, authenticated;

-- Buckets of this system.
insert into storage.buckets (id, name, public, file_size_limit, allowed_mime_types)
values ('avatars', 'avatars', true, 10485760, array['image/jpeg', 'image/png', 'image/webp', 'image/gif']),
       ('chat-attachments', 'chat-attachments', true, 10485760, null)
on conflict (id) do nothing;

-- avatars: anyone reads; a user writes, replaces and removes only under a folder named by their own id.
drop policy if exists avatars_read on storage.objects;
create policy avatars_read on storage.objects for select
  using (bucket_id = 'avatars');
drop policy if exists avatars_insert on storage.objects;
create policy avatars_insert on storage.objects for insert to authenticated
  with check (bucket_id = 'avatars' and auth.aal_ok()
              and (storage.foldername(name))[1] = auth.uid()::text and cardinality(storage.foldername(name)) = 1);
drop policy if exists avatars_update on storage.objects;
create policy avatars_update on storage.objects for update to authenticated
  using (bucket_id = 'avatars' and auth.aal_ok() and (storage.foldername(name))[1] = auth.uid()::text)
  with check (bucket_id = 'avatars' and auth.aal_ok() and (storage.foldername(name))[1] = auth.uid()::text);
drop policy if exists avatars_delete on storage.objects;
create policy avatars_delete on storage.objects for delete to authenticated
  using (bucket_id = 'avatars' and auth.aal_ok() and (storage.foldername(name))[1] = auth.uid()::text);

-- chat-attachments: names are "<conversation id>/<sender id>/<file>". Until the chat tables add their
-- own rules (membership of the conversation), a user may add files only in their own sender folder,
-- without replacing, and see only their own; the public address serves any file whose name is known.
drop policy if exists chat_attachments_insert on storage.objects;
create policy chat_attachments_insert on storage.objects for insert to authenticated
  with check (bucket_id = 'chat-attachments' and auth.aal_ok()
              and cardinality(storage.foldername(name)) = 2
              and (storage.foldername(name))[2] = auth.uid()::text);
drop policy if exists chat_attachments_read_own on storage.objects;
create policy chat_attachments_read_own on storage.objects for select to authenticated
  using (bucket_id = 'chat-attachments' and auth.aal_ok() and (storage.foldername(name))[2] = auth.uid()::text);
