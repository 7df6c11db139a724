-- The tables of the networked store. The server creates them when missing (and scripts/store-server
-- when it sets a database up); every statement may run again on an existing database.
-- Paths sort in byte order ("C"), so the rows of a subtree are one key range. The change log's ids
-- are given under the store's write lock, so they have no gaps and follow the order of the commits.
CREATE TABLE IF NOT EXISTS nodes(path text COLLATE "C" PRIMARY KEY, kind smallint NOT NULL, value text NOT NULL);
CREATE TABLE IF NOT EXISTS changes(seq bigint PRIMARY KEY, path text COLLATE "C" NOT NULL);
CREATE TABLE IF NOT EXISTS leases(id text PRIMARY KEY, expires bigint NOT NULL);
CREATE TABLE IF NOT EXISTS on_disconnect(id bigserial PRIMARY KEY, lease text NOT NULL, path text COLLATE "C" NOT NULL);
CREATE INDEX IF NOT EXISTS on_disconnect_lease ON on_disconnect(lease);
