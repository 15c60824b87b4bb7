-- The demo application's own state before the patch: the installed version of its main
-- program. Runs in the application role's schema after tests/support/app_schema.sql.
insert into dict_setting (setting_id, setting_value) values ('PROGRAM_VERSION_QLAV', '1.0.0.0');
