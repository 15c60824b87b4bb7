-- The demo application's own state before the patch: the installed version of its main
-- program. Runs in the application role's schema after tests/support/app_schema.sql.
insert into dict_setting (setting_id, setting_value) values ('PROGRAM_VERSION_QLAV', '1.0.0.0');

-- The customer list as an older version of the application left it. The patch's report package
-- replaces it; its access rule is the installation's own and stays.
insert into rm_menu (menu_id, menu_name) values ('MDEMO', 'Звіти');
insert into rm_folder (folder_id, menu_id, folder_name) values ('FCUST', 'MDEMO', 'Клієнти');
insert into rm_dfm (dfm_id, title, is_show, short_title, report_type, login, report_date, is_log)
values ('CUSTLIST', 'Клієнти (стара версія)', 1, 'Клієнти', 1, 'demo', '2020-01-01', 0);
insert into rm_report (report_id, dfm_id, menu_caption) values ('RCUST0', 'CUSTLIST', 'Клієнти');
insert into rmfolder_rmdfm (rmfolder_rmdfm_id, folder_id, dfm_id, menu_order)
values ('LDEMO0', 'FCUST', 'CUSTLIST', 1);
insert into rm_dfm_access (rm_dfm_access_id, dfm_id, role_mask)
values ('ADEMO0', 'CUSTLIST', 'MANAGERS');
