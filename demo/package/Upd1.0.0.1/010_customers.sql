-- Customers of the demo application.
create table customer (
    customer_id integer primary key,
    name        varchar(100) not null
);

insert into customer (customer_id, name) values (1, 'ТОВ "Ромашка"');
insert into customer (customer_id, name) values (2, 'ПП Коваленко');
