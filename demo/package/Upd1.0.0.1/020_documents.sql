-- A logo (binary) and the contract terms (text) per customer, filled by a blob package
-- later; a change journal the update library writes to.
create table customer_doc (
    customer_id integer primary key references customer,
    logo        bytea,
    terms       text
);

insert into customer_doc (customer_id) select customer_id from customer;

create table change_journal (
    journal_id serial primary key,
    note       varchar(200) not null,
    noted_at   timestamp not null default now()
);
