-- The accounts of the networked store's users, in the same database as its nodes. The server
-- creates them when missing (and scripts/store-server when it sets a database up); every statement
-- may run again on an existing database. Only hashes are kept of passwords (Argon2id), session
-- secrets and reset codes (SHA-256, hex). The token-signing key is never kept here: whoever could
-- read it could sign a token for any user. It lives in each gateway's configuration
-- (--accounts-signing-key-file); a database set up before that rule loses the table that held it.
-- Wrong passwords are counted per account and client address (sign_in_attempts), so a lock earned
-- from one address holds there only; the account-wide count a database set up before kept in
-- accounts is dropped. Reset codes keep the address they were asked from, to limit requests per
-- address as well as per account.
CREATE TABLE IF NOT EXISTS accounts(uid text PRIMARY KEY CHECK (uid ~ '^[A-Za-z0-9]{28}$'),
  email text NOT NULL UNIQUE, password_hash text NOT NULL, provider text NOT NULL, created bigint NOT NULL);
ALTER TABLE accounts DROP COLUMN IF EXISTS failed_attempts, DROP COLUMN IF EXISTS locked_until;
CREATE TABLE IF NOT EXISTS sign_in_attempts(uid text NOT NULL REFERENCES accounts(uid) ON DELETE CASCADE,
  address text NOT NULL, failed_attempts integer NOT NULL, locked_until bigint NOT NULL, PRIMARY KEY (uid, address));
CREATE TABLE IF NOT EXISTS sessions(secret_hash text PRIMARY KEY,
  uid text NOT NULL REFERENCES accounts(uid) ON DELETE CASCADE, created bigint NOT NULL);
CREATE INDEX IF NOT EXISTS sessions_uid ON sessions(uid);
CREATE TABLE IF NOT EXISTS reset_codes(code_hash text PRIMARY KEY,
  uid text NOT NULL REFERENCES accounts(uid) ON DELETE CASCADE, expires bigint NOT NULL);
ALTER TABLE reset_codes ADD COLUMN IF NOT EXISTS address text NOT NULL DEFAULT '';
CREATE INDEX IF NOT EXISTS reset_codes_uid ON reset_codes(uid);
CREATE INDEX IF NOT EXISTS reset_codes_address ON reset_codes(address);
DROP TABLE IF EXISTS signing_key;
