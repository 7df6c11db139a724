-- The accounts of the networked store's users, in the same database as its nodes. The server
-- creates them when missing (and scripts/store-server when it sets a database up); every statement
-- may run again on an existing database. Only hashes are kept of passwords (Argon2id), session
-- secrets and reset codes (SHA-256, hex). The token-signing key is never kept here: whoever could
-- read it could sign a token for any user. It lives in each gateway's configuration
-- (--accounts-signing-key-file); a database set up before that rule loses the table that held it.
CREATE TABLE IF NOT EXISTS accounts(uid text PRIMARY KEY CHECK (uid ~ '^[A-Za-z0-9]{28}$'),
  email text NOT NULL UNIQUE, password_hash text NOT NULL, provider text NOT NULL, created bigint NOT NULL,
  failed_attempts integer NOT NULL DEFAULT 0, locked_until bigint NOT NULL DEFAULT 0);
CREATE TABLE IF NOT EXISTS sessions(secret_hash text PRIMARY KEY,
  uid text NOT NULL REFERENCES accounts(uid) ON DELETE CASCADE, created bigint NOT NULL);
CREATE INDEX IF NOT EXISTS sessions_uid ON sessions(uid);
CREATE TABLE IF NOT EXISTS reset_codes(code_hash text PRIMARY KEY,
  uid text NOT NULL REFERENCES accounts(uid) ON DELETE CASCADE, expires bigint NOT NULL);
DROP TABLE IF EXISTS signing_key;
