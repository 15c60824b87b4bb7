-- The application's own tables, created in the application role's schema
-- (search_path finds them). Shared by the tests and the demo database.

create table dict_setting (
    setting_id    varchar(100) primary key,
    setting_value varchar(4000)
);

-- The report tables: forms (rm_dfm) with their reports, data pipelines, parameter bindings,
-- access rules and folder links; menus, folders and parameters are shared between forms.
create table rm_menu (
    menu_id   varchar(12) primary key,
    menu_name varchar(200) not null
);
create table rm_folder (
    folder_id   varchar(12) primary key,
    menu_id     varchar(12) references rm_menu,
    folder_name varchar(200) not null
);
create table rm_dfm (
    dfm_id         varchar(12) primary key,
    title          varchar(200),
    dfm            text,
    pre_script     text,
    post_script    text,
    note           varchar(4000),
    is_show        integer not null,
    short_title    varchar(200) not null,
    report_icon    bytea,
    report_type    numeric not null,
    excel_template bytea,
    login          varchar(200) not null,
    report_date    timestamp not null,
    is_log         integer not null,
    is_read_only   integer
);
create table rm_report (
    report_id    varchar(12) primary key,
    dfm_id       varchar(12) not null references rm_dfm,
    menu_caption varchar(200)
);
create table rm_pipeline (
    pipeline_id        varchar(12) primary key,
    sql_text           text,
    pipeline_name      varchar(40) not null,
    report_id          varchar(12) not null references rm_report,
    pipeline_order     numeric not null,
    pipeline_type      numeric not null,
    master_pipeline_id varchar(12)
);
create table rm_variables (
    variable_id       varchar(12) primary key,
    sql_text          varchar(4000),
    var_title         varchar(200) not null,
    var_type          numeric not null,
    var_field_list    varchar(40),
    var_field         varchar(40) not null,
    is_visible        integer not null,
    var_variants_type numeric not null,
    default_value     varchar(200),
    is_centralized    integer not null
);
create table rm_query_variables (
    report_id      varchar(12) not null references rm_report,
    variable_id    varchar(12) not null references rm_variables,
    caption        varchar(80),
    variable_order numeric,
    primary key (report_id, variable_id)
);
-- Access is the administrator's: it belongs to the form's identifier, not to a loaded form, and
-- outlives a reload.
create table rm_dfm_access (
    rm_dfm_access_id varchar(12) primary key,
    dfm_id           varchar(12) not null,
    role_mask        varchar(40) not null
);
create table rmfolder_rmdfm (
    rmfolder_rmdfm_id varchar(12) primary key,
    folder_id         varchar(12) not null references rm_folder,
    dfm_id            varchar(12) not null references rm_dfm,
    menu_order        integer not null,
    unique (folder_id, dfm_id)
);
create sequence rmfolder_rmdfm_seq;
create index rm_report_dfm on rm_report (dfm_id);
create index rm_pipeline_report on rm_pipeline (report_id);
create index rm_dfm_access_dfm on rm_dfm_access (dfm_id);
create index rmfolder_rmdfm_dfm on rmfolder_rmdfm (dfm_id);

-- The report package: one procedure per call the report storage makes.
create schema pck_report;

create procedure pck_report.menu_insert(i_menu_id varchar, i_menu_name varchar)
language sql as $$
    insert into rm_menu (menu_id, menu_name) values (i_menu_id, i_menu_name);
$$;
create procedure pck_report.menu_update(i_menu_id varchar, i_menu_name varchar)
language sql as $$
    update rm_menu set menu_name = i_menu_name where menu_id = i_menu_id;
$$;

create procedure pck_report.folder_insert(i_folder_id varchar, i_menu_id varchar,
                                          i_folder_name varchar)
language sql as $$
    insert into rm_folder (folder_id, menu_id, folder_name)
    values (i_folder_id, i_menu_id, i_folder_name);
$$;
create procedure pck_report.folder_update(i_folder_id varchar, i_menu_id varchar,
                                          i_folder_name varchar)
language sql as $$
    update rm_folder set menu_id = i_menu_id, folder_name = i_folder_name
     where folder_id = i_folder_id;
$$;

create procedure pck_report.form_insert(
    i_dfm_id varchar, i_title varchar, i_dfm text, i_pre_script text, i_post_script text,
    i_note varchar, i_is_show integer, i_short_title varchar, i_report_icon bytea,
    i_report_type numeric, i_excel_template bytea, i_login varchar, i_report_date timestamp,
    i_is_log integer, i_is_read_only integer)
language sql as $$
    insert into rm_dfm (dfm_id, title, dfm, pre_script, post_script, note, is_show, short_title,
                        report_icon, report_type, excel_template, login, report_date, is_log,
                        is_read_only)
    values (i_dfm_id, i_title, i_dfm, i_pre_script, i_post_script, i_note, i_is_show,
            i_short_title, i_report_icon, i_report_type, i_excel_template, i_login,
            i_report_date, i_is_log, i_is_read_only);
$$;
create procedure pck_report.form_update(
    i_dfm_id varchar, i_title varchar, i_dfm text, i_pre_script text, i_post_script text,
    i_note varchar, i_is_show integer, i_short_title varchar, i_report_icon bytea,
    i_report_type numeric, i_excel_template bytea, i_login varchar, i_report_date timestamp,
    i_is_log integer)
language sql as $$
    update rm_dfm
       set title = i_title, dfm = i_dfm, pre_script = i_pre_script,
           post_script = i_post_script, note = i_note, is_show = i_is_show,
           short_title = i_short_title, report_icon = i_report_icon,
           report_type = i_report_type, excel_template = i_excel_template, login = i_login,
           report_date = i_report_date, is_log = i_is_log
     where dfm_id = i_dfm_id;
$$;
-- The form with its reports, pipelines, parameter bindings and folder links; its access stays.
create procedure pck_report.form_delete_all(i_dfm_id varchar)
language sql as $$
    delete from rm_query_variables
     where report_id in (select report_id from rm_report where dfm_id = i_dfm_id);
    delete from rm_pipeline
     where report_id in (select report_id from rm_report where dfm_id = i_dfm_id);
    delete from rm_report where dfm_id = i_dfm_id;
    delete from rmfolder_rmdfm where dfm_id = i_dfm_id;
    delete from rm_dfm where dfm_id = i_dfm_id;
$$;

create procedure pck_report.report_insert(i_report_id varchar, i_menu_caption varchar,
                                          i_dfm_id varchar)
language sql as $$
    insert into rm_report (report_id, dfm_id, menu_caption)
    values (i_report_id, i_dfm_id, i_menu_caption);
$$;
create procedure pck_report.report_update(i_report_id varchar, i_dfm_id varchar,
                                          i_menu_caption varchar)
language sql as $$
    update rm_report set dfm_id = i_dfm_id, menu_caption = i_menu_caption
     where report_id = i_report_id;
$$;

-- A new pipeline goes last among its report's, as a master until it is told otherwise.
create procedure pck_report.pipeline_insert(i_pipeline_id varchar, i_sql_text text,
                                            i_pipeline_name varchar, i_report_id varchar,
                                            i_master_pipeline_id varchar)
language sql as $$
    insert into rm_pipeline (pipeline_id, sql_text, pipeline_name, report_id, pipeline_order,
                             pipeline_type, master_pipeline_id)
    select i_pipeline_id, i_sql_text, i_pipeline_name, i_report_id,
           coalesce(max(pipeline_order), 0) + 1, 0, i_master_pipeline_id
      from rm_pipeline where report_id = i_report_id;
$$;
create procedure pck_report.pipeline_update(i_pipeline_id varchar, i_sql_text text,
                                            i_pipeline_name varchar, i_pipeline_order numeric,
                                            i_pipeline_type numeric,
                                            i_master_pipeline_id varchar)
language sql as $$
    update rm_pipeline
       set sql_text = i_sql_text, pipeline_name = i_pipeline_name,
           pipeline_order = i_pipeline_order, pipeline_type = i_pipeline_type,
           master_pipeline_id = i_master_pipeline_id
     where pipeline_id = i_pipeline_id;
$$;

create procedure pck_report.variables_insert(
    i_variable_id varchar, i_sql_text varchar, i_var_title varchar, i_var_type numeric,
    i_var_field_list varchar, i_var_field varchar, i_is_visible integer,
    i_var_variants_type numeric, i_default_value varchar, i_is_centralized integer)
language sql as $$
    insert into rm_variables (variable_id, sql_text, var_title, var_type, var_field_list,
                              var_field, is_visible, var_variants_type, default_value,
                              is_centralized)
    values (i_variable_id, i_sql_text, i_var_title, i_var_type, i_var_field_list, i_var_field,
            i_is_visible, i_var_variants_type, i_default_value, i_is_centralized);
$$;
-- Whether a parameter is centralized is the installation's own choice.
create procedure pck_report.variables_update(
    i_variable_id varchar, i_sql_text varchar, i_var_title varchar, i_var_type numeric,
    i_var_field_list varchar, i_var_field varchar, i_is_visible integer,
    i_var_variants_type numeric, i_default_value varchar)
language sql as $$
    update rm_variables
       set sql_text = i_sql_text, var_title = i_var_title, var_type = i_var_type,
           var_field_list = i_var_field_list, var_field = i_var_field,
           is_visible = i_is_visible, var_variants_type = i_var_variants_type,
           default_value = i_default_value
     where variable_id = i_variable_id;
$$;

create procedure pck_report.query_variables_insert(i_variable_id varchar, i_report_id varchar,
                                                   i_caption varchar, i_variable_order numeric)
language sql as $$
    insert into rm_query_variables (report_id, variable_id, caption, variable_order)
    values (i_report_id, i_variable_id, i_caption, i_variable_order);
$$;
create procedure pck_report.query_variables_update(i_variable_id varchar, i_caption varchar,
                                                   i_variable_order numeric)
language sql as $$
    update rm_query_variables set caption = i_caption, variable_order = i_variable_order
     where variable_id = i_variable_id;
$$;

create procedure pck_report.report_access_insert(i_role_mask varchar, i_dfm_id varchar,
                                                 i_rm_dfm_access_id varchar)
language sql as $$
    insert into rm_dfm_access (rm_dfm_access_id, dfm_id, role_mask)
    values (i_rm_dfm_access_id, i_dfm_id, i_role_mask);
$$;
create procedure pck_report.report_access_update(i_role_mask varchar, i_dfm_id varchar,
                                                 i_rm_dfm_access_id varchar)
language sql as $$
    update rm_dfm_access set dfm_id = i_dfm_id, role_mask = i_role_mask
     where rm_dfm_access_id = i_rm_dfm_access_id;
$$;

-- A form's link into a folder, last in it.
create procedure pck_report.dfm_link_insert(i_dst_folder_id varchar, i_dfm_id varchar)
language sql as $$
    insert into rmfolder_rmdfm (rmfolder_rmdfm_id, folder_id, dfm_id, menu_order)
    select 'L' || lpad(nextval('rmfolder_rmdfm_seq')::text, 11, '0'), i_dst_folder_id, i_dfm_id,
           coalesce(max(menu_order), 0) + 1
      from rmfolder_rmdfm where folder_id = i_dst_folder_id;
$$;

-- Empty large objects become nulls.
create procedure pck_report.clear_empty_blob()
language sql as $$
    update rm_dfm set dfm = null where dfm = '';
    update rm_dfm set pre_script = null where pre_script = '';
    update rm_dfm set post_script = null where post_script = '';
    update rm_dfm set report_icon = null where length(report_icon) = 0;
    update rm_dfm set excel_template = null where length(excel_template) = 0;
    update rm_pipeline set sql_text = null where sql_text = '';
$$;
