update customer set name = 'ПП Коваленко О.І.' where customer_id = 2;

comment on table customer is 'Клієнти';
